// The program's exception classes.
//
// Exception is the general error with a message. EAbort is the model's own
// error: it carries, besides the message, the internal numeric code that the
// remote front ends turn into SCPI and automation errors; an EAbort without
// a code (0) is the silent abort that unwinds waits when the program closes.
// The E*Error classes are the conversion and file errors raised by the
// foundation's parsers and stores.

#pragma once

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : FMessage(message), FUtf8(message.toStdString()) {}

    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

class EAbort : public Exception
{
public:
    explicit EAbort(const QString &message, int code = 0) : Exception(message), FCode(code) {}

    int Code() const { return FCode; }

private:
    int FCode;
};

// A text that is not a number.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// An existing file that cannot be opened for reading.
class EFOpenError : public Exception
{
public:
    using Exception::Exception;
};

// A file that cannot be created or written.
class EFCreateError : public Exception
{
public:
    using Exception::Exception;
};
