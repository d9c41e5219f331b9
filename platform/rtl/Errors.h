// The run-time library's error classes.
//
// Every error the platform raises is a C++ exception derived from rtl::Exception, which carries one
// human-readable message. The classes mirror the kinds of failure the system's code tells apart:
// invalid operations, conversions, file access, stream reads and writes, and parsing of streamed
// components. They hold no resources and may be thrown and caught on any thread.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace rtl {

class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
    [[nodiscard]] const std::string& Message() const noexcept { return message_; }

  private:
    std::string message_;
};

class EInvalidOperation : public Exception {
  public:
    using Exception::Exception;
};

class EConvertError : public Exception {
  public:
    using Exception::Exception;
};

class EVariantError : public Exception {
  public:
    using Exception::Exception;
};

class EVariantTypeCastError : public EVariantError {
  public:
    using EVariantError::EVariantError;
};

class EArgumentError : public Exception {
  public:
    using Exception::Exception;
};

class EInOutError : public Exception {
  public:
    using Exception::Exception;
};

class EOSError : public Exception {
  public:
    using Exception::Exception;
};

class EStreamError : public Exception {
  public:
    using Exception::Exception;
};

class EFileStreamError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

class EFOpenError : public EFileStreamError {
  public:
    using EFileStreamError::EFileStreamError;
};

class EFCreateError : public EFileStreamError {
  public:
    using EFileStreamError::EFileStreamError;
};

class EReadError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

class EParserError : public Exception {
  public:
    using Exception::Exception;
};

class EAbort : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace rtl
