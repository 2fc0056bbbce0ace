/*
 * Maps a model index to its synthesizer board and manages the lifetime of the global board
 * objects. The pointers are usable only between CreateSynthBoards and DestroySynthBoards. The
 * mapping needs no board object and works at any time.
 */
#include "SynthBoards.h"

#include "SynthezLX.h"
#include "SynthezLX50.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"
#include "SynthezTD10.h"
#include "SynthezTD25.h"
#include "SynthezTD70.h"
#include "SynthezTDK70.h"

TSynthBoard SynthBoardOf(int modelIndex)
{
    switch (modelIndex) {
    case 0: return TSynthBoard::LX;
    case 1: case 3: return TSynthBoard::LX50;
    case 2: case 10: return TSynthBoard::TD10;
    case 4: return TSynthBoard::TD70;
    case 5: case 6: case 7: return TSynthBoard::TD25;
    case 8: case 9: return TSynthBoard::TDK70;
    case 11: case 12: case 13: case 14: case 15: return TSynthBoard::LX55;
    case 16: case 17: return TSynthBoard::T80;
    default: return TSynthBoard::None;
    }
}

void CreateSynthBoards()
{
    // Calling this again without destroying first would overwrite the pointers and leak the
    // earlier boards.
    SynthLX = new TSynthLX;
    SynthLX50 = new TSynthLX50;
    SynthTD10 = new TSynthTD10;
    SynthTD70 = new TSynthTD70;
    SynthTD25 = new TSynthTD25;
    SynthTDK70 = new TSynthTDK70;
    SynthLX55 = new TSynthLX55;
    SynthT80 = new TSynthT80;
}

void DestroySynthBoards()
{
    // Each pointer is cleared after its delete, so a repeated call only deletes null, which does
    // nothing.
    delete SynthT80;
    SynthT80 = nullptr;
    delete SynthLX55;
    SynthLX55 = nullptr;
    delete SynthTDK70;
    SynthTDK70 = nullptr;
    delete SynthTD25;
    SynthTD25 = nullptr;
    delete SynthTD70;
    SynthTD70 = nullptr;
    delete SynthTD10;
    SynthTD10 = nullptr;
    delete SynthLX50;
    SynthLX50 = nullptr;
    delete SynthLX;
    SynthLX = nullptr;
}
