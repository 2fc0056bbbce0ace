// The eight synthesizer-board singletons and which model uses which.
//
// The boards share no base class; callers pick the board of the connected
// model and call it by name. main() creates all eight at start-up, whatever
// model is connected, in this order: LX, LX50, TD10, TD70, TD25, TDK70,
// LX55, T80 (each reads the model index once, when it is made), and frees
// them at exit in reverse.

#pragma once

enum class TSynthBoard { None, LX, LX50, TD10, TD70, TD25, TDK70, LX55, T80 };

// LX: 0; LX50: 1, 3; TD10: 2, 10; TD70: 4; TD25: 5-7; TDK70: 8, 9;
// LX55: 11-15; T80: 16, 17; no board for any other index.
TSynthBoard SynthBoardOf(int modelIndex);

void CreateSynthBoards();
void DestroySynthBoards();
