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

#include "platform/rtl/Export.h"

namespace rtl {

class VUZAZUZ_API Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
    [[nodiscard]] const std::string& Message() const noexcept { return message_; }

  private:
    std::string message_;
};

class VUZAZUZ_API EInvalidOperation : public Exception {
  public:
    using Exception::Exception;
};

class VUZAZUZ_API EConvertError : public Exception {
  public:
    using Exception::Exception;
};

class VUZAZUZ_API EVariantError : public Exception {
  public:
    using Exception::Exception;
};

class VUZAZUZ_API EVariantTypeCastError : public EVariantError {
  public:
    using EVariantError::EVariantError;
};

class VUZAZUZ_API EArgumentError : public Exception {
  public:
    using Exception::Exception;
};

class VUZAZUZ_API EInOutError : public Exception {
  public:
    using Exception::Exception;
};

class VUZAZUZ_API EOSError : public Exception {
  public:
    using Exception::Exception;
};

class VUZAZUZ_API EStreamError : public Exception {
  public:
    using Exception::Exception;
};

class VUZAZUZ_API EFileStreamError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

class VUZAZUZ_API EFOpenError : public EFileStreamError {
  public:
    using EFileStreamError::EFileStreamError;
};

class VUZAZUZ_API EFCreateError : public EFileStreamError {
  public:
    using EFileStreamError::EFileStreamError;
};

class VUZAZUZ_API EReadError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

class VUZAZUZ_API EWriteError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

class VUZAZUZ_API EParserError : public Exception {
  public:
    using Exception::Exception;
};

class VUZAZUZ_API EAbort : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace rtl
