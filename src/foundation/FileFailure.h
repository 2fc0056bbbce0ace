// The failure of one file, with the file's name and the reason alone.
//
// Beside its message, such an exception keeps the file it failed on and why
// (the system's words, or what a loader found wrong in the file), so that
// each front end says "<file>: <reason>" in its own form: a remote client's
// error detail, an error box with the reason translated. The classes derive
// from the program's file and abort errors, so every handler of those
// catches them as before.

#pragma once

#include "Exceptions.h"

#include <QDir>
#include <exception>

class TFileFailure
{
public:
    TFileFailure(const QString &fileName, const QString &reason)
        : FFileName(fileName), FReason(reason)
    {
    }
    virtual ~TFileFailure() = default;

    const QString &FileName() const { return FFileName; }
    const QString &Reason() const { return FReason; }

private:
    QString FFileName;
    QString FReason;
};

// A file's failure as the error boxes say it: "<file>: <reason>", the
// reason already in the user's language.
inline QString FileFailureText(const QString &fileName, const QString &reason)
{
    return QDir::toNativeSeparators(fileName) + QLatin1String(": ") + reason;
}

// The file failure an exception carries, or null.
inline const TFileFailure *FileFailureOf(const std::exception &e)
{
    return dynamic_cast<const TFileFailure *>(&e);
}

// A file that cannot be created or written.
class EFileCreateFailure : public EFCreateError, public TFileFailure
{
public:
    EFileCreateFailure(const QString &message, const QString &fileName, const QString &reason)
        : EFCreateError(message), TFileFailure(fileName, reason)
    {
    }
};

// An existing file that cannot be opened for reading.
class EFileOpenFailure : public EFOpenError, public TFileFailure
{
public:
    EFileOpenFailure(const QString &message, const QString &fileName, const QString &reason)
        : EFOpenError(message), TFileFailure(fileName, reason)
    {
    }
};

// A model's abort about one file: its message is "<file>: <reason>" unless
// one is given.
class EFileAbort : public EAbort, public TFileFailure
{
public:
    EFileAbort(const QString &fileName, const QString &reason, int code)
        : EAbort(fileName + QStringLiteral(": ") + reason, code), TFileFailure(fileName, reason)
    {
    }
    EFileAbort(const QString &message, int code, const TFileFailure &failure)
        : EAbort(message, code), TFileFailure(failure)
    {
    }
};

// A file that is not of the kind its loader reads (the sections or header
// of the kind are missing): refused with Execution error (200), raised
// before the loader changes anything.
[[noreturn]] inline void RaiseFileKindError(const QString &fileName, const QString &reason)
{
    throw EFileAbort(fileName, reason, 200);
}

// An abort with code that passes on what failed: the file and reason of a
// file failure stay with it.
[[noreturn]] inline void RaiseFileAbort(const std::exception &cause, const QString &message,
                                        int code)
{
    if (const TFileFailure *failure = FileFailureOf(cause))
        throw EFileAbort(message, code, *failure);
    throw EAbort(message, code);
}
