#include "service/dto.h"

#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace lumoset {

Dto success(Value data) { return Dto{200, "success", std::move(data)}; }

Dto failure(std::string msg, Value data) { return Dto{1, std::move(msg), std::move(data)}; }

JsonData jsonData(nlohmann::ordered_json value) {
  return JsonData{std::make_shared<const nlohmann::ordered_json>(std::move(value))};
}

namespace {

void appendKey(std::string& out, std::string_view key) {
  json::appendString(out, key);
  out.push_back(':');
}

// An error made from a message alone has no public fields: it is written as {}.
void appendError(std::string& out, const std::variant<MessageError, SystemError>& error) {
  if (const auto* system = std::get_if<SystemError>(&error)) {
    json::appendInt(out, system->code);
  } else {
    out += "{}";
  }
}

}  // namespace

void appendValue(std::string& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, std::string>) {
          json::appendString(out, v);
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          json::appendStringList(out, v);
        } else if constexpr (std::is_same_v<T, WorkspaceConf>) {
          out += toJson(v);
        } else if constexpr (std::is_same_v<T, PathError>) {
          out.push_back('{');
          appendKey(out, "Op");
          json::appendString(out, v.Op);
          out.push_back(',');
          appendKey(out, "Path");
          json::appendString(out, v.Path);
          out.push_back(',');
          appendKey(out, "Err");
          json::appendInt(out, v.Err);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, LookupError>) {
          out.push_back('{');
          appendKey(out, "Name");
          json::appendString(out, v.Name);
          out.push_back(',');
          appendKey(out, "Err");
          appendError(out, v.Err);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, SystemError>) {
          json::appendInt(out, v.code);
        } else if constexpr (std::is_same_v<T, JsonData>) {
          if (v.value) {
            json::appendJson(out, *v.value);
          } else {
            out += "null";
          }
        } else {
          static_assert(std::is_same_v<T, MessageError>);
          out += "{}";
        }
      },
      value);
}

std::string toJson(const Dto& dto) {
  std::string out = "{";
  appendKey(out, "code");
  json::appendInt(out, dto.Code);
  out.push_back(',');
  appendKey(out, "msg");
  json::appendString(out, dto.Msg);
  out.push_back(',');
  appendKey(out, "data");
  appendValue(out, dto.Data);
  out.push_back('}');
  return out;
}

}  // namespace lumoset
