// A small JSON writer for the commands' --json output.
//
// Text that is valid UTF-8 goes out as it is; text that is not is read as Latin-1, one character per
// byte, so every byte string has one faithful JSON form. Control characters (C0, DEL and C1) go out
// as \u escapes, so that no byte of the output acts on a terminal. Not thread-safe; owns only its
// buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vuzazuz::cli {

[[nodiscard]] std::string JsonString(std::string_view bytes);
[[nodiscard]] std::string JsonNumber(double value);

class JsonObject {
  public:
    JsonObject& Add(std::string_view key, std::string_view text);
    JsonObject& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    JsonObject& Add(std::string_view key, std::int64_t number);
    JsonObject& Add(std::string_view key, std::int32_t number) { return Add(key, std::int64_t{number}); }
    JsonObject& Add(std::string_view key, double number);
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    [[nodiscard]] std::string Str() const { return body_ + "}"; }

  private:
    void Key(std::string_view key);
    std::string body_ = "{";
};

}  // namespace vuzazuz::cli
