// Values a stored file holds that cannot be read as the numbers their keys
// stand for ("0.69S5", "1x", "nan", "1e999").
//
// Such a value is never taken for another number: a reader either refuses
// the file before anything changes (a table loaded on demand), or, for a
// store it writes back, gives the field no number and keeps the file's text
// (TUnreadValue), so that its writer puts the user's text back in place as
// long as the field holds what it was given for it.

#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class TCustomIniFile;

// A value a reader found in its file but could not read: the file's text
// and what the field was given for it.
struct TUnreadValue {
    QString Text;
    double Given;
};

// By key, in the order of the file.
using TUnreadValues = std::vector<std::pair<QString, TUnreadValue>>;

// The text of the key when it is there but is no number: no decimal number
// (ParseFloat) for a float, no 32-bit integer (TryParseInt32) for an
// integer, or no text at all ("key="). None where the key is missing (it
// keeps its default) or reads as its number.
std::optional<QString> UnreadNumberText(const TCustomIniFile &ini, const QString &section,
                                        const QString &key, bool integer);

// Appends "<key>=<text>" to unread where the key's text is no number, as
// UnreadNumberText finds.
void NoteUnreadNumber(const TCustomIniFile &ini, const QString &section, const QString &key,
                      bool integer, QStringList &unread);

// For a file of many sections (a state): as NoteUnreadNumber, noted as
// "[<section>] <key>=<text>".
void NoteUnreadNumberIn(const TCustomIniFile &ini, const QString &section, const QString &key,
                        bool integer, QStringList &unread);
void NoteUnreadNumbersIn(const TCustomIniFile &ini, const QString &section,
                         std::initializer_list<const char *> keys, bool integer,
                         QStringList &unread);
// Values of one section ("<key>=<text>", as NoteUnreadNumber notes them)
// appended to unread as "[<section>] <key>=<text>".
void NoteUnreadInSection(const QString &section, const QStringList &values, QStringList &unread);
// Notes "[<section>] <key>: not hexadecimal from character <n>" where the
// key holds a block of bytes whose text is not whole hexadecimal pairs: its
// reader would take the bytes before that place for the whole block. A
// block of hexadecimal digits one short of a pair is noted as "an odd count
// of hexadecimal digits (<count>)".
void NoteUnreadBlob(const TCustomIniFile &ini, const QString &section, const QString &key,
                    QStringList &unread);
// As NoteUnreadBlob; a block of whole pairs whose bytes its reader would
// not take whole (reads answers false: cut short at a pair, or damaged) is
// noted as "[<section>] <key>: <what> cut short or damaged". A missing key
// notes nothing here; one that is there but empty cannot be read, as an
// empty number cannot: "[<section>] <key>: <what> that is empty". Every
// note of a block has a ':' after its key, as a number's has a '='.
void NoteUnreadBlock(const TCustomIniFile &ini, const QString &section, const QString &key,
                     const QString &what, const std::function<bool(const QByteArray &)> &reads,
                     QStringList &unread);

// Reads the float key into value: a missing key leaves value as it is (the
// default); one that is no number, or empty, gives it not a number and is
// noted in unread.
void ReadFloatKeepingText(const TCustomIniFile &ini, const QString &section, const QString &key,
                          double &value, TUnreadValues &unread);

// For a store read at the start and written back at the end (the settings
// file): the key as ReadInteger, ReadBool (the integers 0 and not 0) and
// ReadFloat read it, but one that is there and is no number is never taken
// for another: it gives the default, and is named with its file, section
// and text ("a setting that is not a number: [GPIBSetup] SocketPort=5O25",
// NoteUnreadFileValue), so that the file as laid is kept aside before the
// store's first write over it. A store without a file names nothing.
int ReadSettingInteger(const TCustomIniFile &ini, const QString &section, const QString &key,
                       int defaultValue);
bool ReadSettingBool(const TCustomIniFile &ini, const QString &section, const QString &key,
                     bool defaultValue);
double ReadSettingFloat(const TCustomIniFile &ini, const QString &section, const QString &key,
                        double defaultValue);

// The file's text of the key while value still holds what that text gave
// it (not a number counting as one value); null otherwise.
const QString *UnreadTextOf(const TUnreadValues &unread, const QString &key, double value);

// Why a file's values were not all read: "a <what> that is not a number: "
// with the first of values ("[Cable2] Loss=0.69S5"), and how many more;
// empty when values is.
QString UnreadValuesReason(const QString &what, const QStringList &values);
// "<what>: " with the first of values and how many more; empty when values
// is.
QString UnreadListReason(const QString &what, const QStringList &values);
