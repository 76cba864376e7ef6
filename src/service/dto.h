#pragma once
// Dto, the result envelope of every HomeEvent operation, and the error values it can carry.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "store/conf.h"

namespace lumoset {

// An error known only by its message; written as {}.
struct MessageError {
  std::string message;
};

// A system error number; written as a bare number.
struct SystemError {
  std::int64_t code = 0;
};

// A failed file-system or process step; written as {"Op":..,"Path":..,"Err":<number>}.
struct PathError {
  std::string Op;
  std::string Path;
  std::int64_t Err = 0;
};

// A program path that cannot be resolved to an executable; written as {"Name":..,"Err":..}.
struct LookupError {
  std::string Name;
  std::variant<MessageError, SystemError> Err;
};

// Data of any other shape in its JSON form, such as a record with a to_json mapping or a list
// of them, made with jsonData(). Written by the exact writer (json::appendJson), so its texts
// are escaped as every other text; shared, since it never changes once made.
struct JsonData {
  std::shared_ptr<const nlohmann::ordered_json> value;  // none: null
};

JsonData jsonData(nlohmann::ordered_json value);

// jsonData(record), jsonData(listOfRecords), jsonData(true): through the type's to_json for
// ordered_json where it has one (keeping the order of its members), else for nlohmann::json.
// Needs <nlohmann/json.hpp> where it is called.
template <class T, class Ordered = nlohmann::ordered_json, class Plain = nlohmann::json>
JsonData jsonData(const T& value) {
  if constexpr (std::is_constructible_v<Ordered, const T&>) {
    return jsonData(Ordered(value));
  } else {
    return jsonData(Ordered(Plain(value)));
  }
}

using Value = std::variant<std::monostate,            // none: null
                           std::string,               // a text
                           std::vector<std::string>,  // a listing; empty is written as null
                           WorkspaceConf, PathError, LookupError, SystemError, MessageError, JsonData>;

struct Dto {
  std::int64_t Code = 200;
  std::string Msg = "success";
  Value Data;

  bool IsSuccess() const { return Code == 200; }
};

Dto success(Value data = {});
Dto failure(std::string msg, Value data = {});

// The exact JSON form: {"code":..,"msg":..,"data":..}.
std::string toJson(const Dto& dto);
void appendValue(std::string& out, const Value& value);

}  // namespace lumoset
