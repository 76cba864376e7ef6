#pragma once
// Dto, the result envelope of every HomeEvent operation, and the error values it can carry.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "conf.h"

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

using Value = std::variant<std::monostate,            // none: null
                           std::string,               // a text
                           std::vector<std::string>,  // a listing; empty is written as null
                           WorkspaceConf, PathError, LookupError, SystemError, MessageError>;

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
