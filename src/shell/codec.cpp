#include "shell/codec.h"

namespace lumoset::shell {

std::string_view jsonKind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean: return "bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "number";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::object: return "object";
    case nlohmann::json::value_t::string: return "string";
    default: return "null";
  }
}

std::string decodeTextArgument(const nlohmann::json& argument) {
  if (argument.is_string()) return argument.get<std::string>();
  if (argument.is_null()) return std::string();
  detail::throwKindError(argument, "string");
}

std::string encodeResult(const Dto& dto) { return toJson(dto); }

std::string encodeResult(const std::string& text) {
  std::string out;
  json::appendString(out, text);
  return out;
}

namespace detail {

void throwKindError(const nlohmann::json& value, std::string_view type) {
  throw ArgumentError("json: cannot unmarshal " + std::string(jsonKind(value)) + " into value of type " +
                      std::string(type));
}

void throwNumberError(const nlohmann::json& value, std::string_view type) {
  throw ArgumentError("json: cannot unmarshal number " + value.dump() + " into value of type " + std::string(type));
}

void throwRecordError(std::string_view type, const std::exception& reason) {
  std::string text = reason.what();
  // Without the library's "[json.exception.type_error.302] " tag.
  if (!text.empty() && text.front() == '[') {
    if (const auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
  }
  throw ArgumentError("json: cannot unmarshal object into value of type " + std::string(type) + ": " + text);
}

std::string recordTypedef(std::string_view name, const nlohmann::ordered_json& sample) {
  std::string out = "/**\n * @typedef {Object} ";
  out.append(name).append("\n");
  for (auto it = sample.begin(); it != sample.end(); ++it) {
    std::string_view type = "*";
    switch (it->type()) {
      case nlohmann::json::value_t::string: type = "string"; break;
      case nlohmann::json::value_t::boolean: type = "boolean"; break;
      case nlohmann::json::value_t::number_integer:
      case nlohmann::json::value_t::number_unsigned:
      case nlohmann::json::value_t::number_float: type = "number"; break;
      case nlohmann::json::value_t::array: type = "Array<*>"; break;
      case nlohmann::json::value_t::object: type = "Object"; break;
      default: break;
    }
    out.append(" * @property {").append(type).append("} ").append(it.key()).append("\n");
  }
  out.append(" */\n");
  return out;
}

}  // namespace detail

}  // namespace lumoset::shell
