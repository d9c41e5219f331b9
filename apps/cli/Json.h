// JSON output of the commands (--json), through nlohmann::json with the keys in the order given.
//
// Text that is valid UTF-8 goes out as it is; text that is not is read as Latin-1, one character per
// byte, so every byte string has one readable JSON form. That text is then not the bytes (a path
// read so names no file), so PutText adds the exact bytes beside it, in base64, under the key with
// "Bytes" after it (pathBytes, nameBytes, ...). Control characters (C0, DEL and C1) go out as \u
// escapes, so that no byte of the output acts on a terminal; numbers that are not finite go out as
// null. Keys are camelCase: id, folderId, name, ...
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vuzazuz::cli {

using Json = nlohmann::ordered_json;

// The bytes as a JSON string value.
[[nodiscard]] Json JsonText(std::string_view bytes);
// object[key] := JsonText(bytes); where that text is not the bytes, also object[key + "Bytes"] :=
// the bytes in base64 (RFC 4648, with padding).
void PutText(Json& object, const std::string& key, std::string_view bytes);
[[nodiscard]] std::string Base64(std::string_view bytes);
// A date-time (days since 30 December 1899) as ISO text, or null for none (0).
[[nodiscard]] Json JsonIsoDate(double days);
// One document per line.
[[nodiscard]] std::string JsonLine(const Json& document);

}  // namespace vuzazuz::cli
