// The run-time library's error classes.
//
// Every error the platform raises is a C++ exception derived from rtl::Exception, which carries one
// human-readable message. The classes mirror the kinds of failure the system's code tells apart:
// invalid operations, conversions, file access, stream reads and writes, and parsing of streamed
// components. They hold no resources and may be thrown and caught on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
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

// Where in a text a parse failed: line and column count from 1 (columns in bytes), the offset in
// bytes from the start of the stream.
struct TTextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
    std::int64_t offset = 0;
};

class VUZAZUZ_API EParserError : public Exception {
  public:
    using Exception::Exception;
    // The message followed by " at line L, column C, offset O".
    EParserError(const std::string& message, const TTextPosition& position)
        : Exception(message + " at line " + std::to_string(position.line) + ", column " +
                    std::to_string(position.column) + ", offset " + std::to_string(position.offset)),
          position_(position) {}
    // Where the text failed, when the parser knows it.
    [[nodiscard]] const std::optional<TTextPosition>& Position() const noexcept { return position_; }

  private:
    std::optional<TTextPosition> position_;
};

class VUZAZUZ_API EAbort : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace rtl
