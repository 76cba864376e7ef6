#pragma once
// How a bound operation's parameters are read from the page's JSON arguments, how its result is
// written, and how both are named in the page's generated API module.
//
// Parameters:
//   std::string       a JSON string as it is; null is the empty text
//   bool              true or false; null is false
//   integers          a JSON number without fraction or exponent that fits; null is 0
//   float, double     any JSON number; null is 0
//   std::vector<T>    a JSON list of T; null is the empty list
//   std::optional<T>  null is none, anything else a T
//   any other type    through its nlohmann from_json; a type whose default value maps to an
//                     object (a record) also takes null as its default value and refuses any
//                     other kind of value before its from_json is asked
// A value of another kind fails with the decoder's text, "json: cannot unmarshal <kind> into
// value of type <type>", where kind is string, number, bool, array, object or null and type is
// string, bool, int32, uint64, float64, []<type> or the record's own name; a number that does
// not fit its integer type, "json: cannot unmarshal number <number> into value of type int32".
// A record's from_json that throws gives "json: cannot unmarshal object into value of type
// <Record>: <its reason>".
//
// Results: a Dto and a text are written exactly as every answer of the page's operations is;
// void and an empty optional as null; anything else through its nlohmann to_json (ordered_json where the type maps to
// it, keeping its member order), by the exact writer (json::appendJson).
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "service/dto.h"

namespace lumoset::shell {

// An argument that cannot become its parameter's type; what() is the decoder's text.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The kind of a JSON value as the decoder's texts name it: string, number, bool, array,
// object or null.
std::string_view jsonKind(const nlohmann::json& value);

// Decodes one argument into a text: a JSON string as it is, null as the empty text. Anything
// else fails with "json: cannot unmarshal number into value of type string" and the like.
std::string decodeTextArgument(const nlohmann::json& argument);

// Results an operation may return, in their JSON form.
std::string encodeResult(const Dto& dto);
std::string encodeResult(const std::string& text);

// The JSDoc typedefs of the records met while naming types, by name.
using TypeTable = std::map<std::string, std::string>;

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
constexpr bool isNumber = (std::is_integral_v<T> || std::is_floating_point_v<T>)&&!std::is_same_v<T, bool>;

// The unqualified name of a type, from the compiler's own spelling of it.
template <class T>
std::string_view spelledName() {
#if defined(_MSC_VER) && !defined(__clang__)
  std::string_view text = __FUNCSIG__;
  const std::size_t start = text.find("spelledName<") + 12;
  std::string_view name = text.substr(start, text.rfind(">(") - start);
  for (std::string_view tag : {"struct ", "class ", "enum "}) {
    if (name.substr(0, tag.size()) == tag) name.remove_prefix(tag.size());
  }
#else
  std::string_view text = __PRETTY_FUNCTION__;
  const std::size_t start = text.find("T = ") + 4;
  std::string_view name = text.substr(start, text.find_first_of(";]", start) - start);
#endif
  if (const std::size_t colon = name.rfind("::"); colon != std::string_view::npos) {
    name.remove_prefix(colon + 2);
  }
  return name;
}

// Types that map to a JSON value through nlohmann (to_json/from_json).
template <class T>
constexpr bool readable = requires(const nlohmann::json& j) {
  j.template get<T>();
};
template <class T>
constexpr bool writableOrdered = std::is_constructible_v<nlohmann::ordered_json, const T&>;
template <class T>
constexpr bool writable = writableOrdered<T> || std::is_constructible_v<nlohmann::json, const T&>;

template <class T>
nlohmann::ordered_json toJsonValue(const T& value) {
  if constexpr (writableOrdered<T>) {
    return nlohmann::ordered_json(value);
  } else {
    return nlohmann::ordered_json(nlohmann::json(value));
  }
}

// A type whose default value maps to a JSON object: a record.
template <class T>
bool isRecord() {
  if constexpr (std::is_default_constructible_v<T> && writable<T>) {
    return toJsonValue(T{}).is_object();
  } else {
    return false;
  }
}

[[noreturn]] void throwKindError(const nlohmann::json& value, std::string_view type);
[[noreturn]] void throwNumberError(const nlohmann::json& value, std::string_view type);
[[noreturn]] void throwRecordError(std::string_view type, const std::exception& reason);

// The JSDoc of a record from its default value: one property per member, typed by the kind of
// its default value.
std::string recordTypedef(std::string_view name, const nlohmann::ordered_json& sample);

}  // namespace detail

// The type's name in the decoder's texts.
template <class T>
std::string typeName() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_floating_point_v<T>) {
    return sizeof(T) == 4 ? "float32" : "float64";
  } else if constexpr (std::is_integral_v<T>) {
    return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(8 * sizeof(T));
  } else if constexpr (detail::IsVector<T>::value) {
    return "[]" + typeName<typename T::value_type>();
  } else if constexpr (detail::IsOptional<T>::value) {
    return typeName<typename T::value_type>();
  } else {
    return std::string(detail::spelledName<T>());
  }
}

// Reads one argument into a parameter of type T; throws ArgumentError with the decoder's text.
template <class T>
T decodeArgument(const nlohmann::json& argument) {
  if constexpr (std::is_same_v<T, std::string>) {
    return decodeTextArgument(argument);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (argument.is_null()) return false;
    if (!argument.is_boolean()) detail::throwKindError(argument, "bool");
    return argument.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (argument.is_null()) return T{};
    if (!argument.is_number()) detail::throwKindError(argument, typeName<T>());
    if (argument.is_number_integer()) {
      const auto value = argument.get<std::int64_t>();
      if (std::in_range<T>(value)) return static_cast<T>(value);
    } else if (argument.is_number_unsigned()) {
      const auto value = argument.get<std::uint64_t>();
      if (std::in_range<T>(value)) return static_cast<T>(value);
    }
    detail::throwNumberError(argument, typeName<T>());  // a fraction, an exponent, or too large
  } else if constexpr (std::is_floating_point_v<T>) {
    if (argument.is_null()) return T{};
    if (!argument.is_number()) detail::throwKindError(argument, typeName<T>());
    const double value = argument.get<double>();
    if constexpr (sizeof(T) < sizeof(double)) {
      if (value > std::numeric_limits<T>::max() || value < std::numeric_limits<T>::lowest()) {
        detail::throwNumberError(argument, typeName<T>());
      }
    }
    return static_cast<T>(value);
  } else if constexpr (detail::IsVector<T>::value) {
    T list;
    if (argument.is_null()) return list;
    if (!argument.is_array()) detail::throwKindError(argument, typeName<T>());
    list.reserve(argument.size());
    for (const nlohmann::json& element : argument) {
      list.push_back(decodeArgument<typename T::value_type>(element));
    }
    return list;
  } else if constexpr (detail::IsOptional<T>::value) {
    if (argument.is_null()) return std::nullopt;
    return decodeArgument<typename T::value_type>(argument);
  } else {
    static_assert(detail::readable<T>, "a bound operation's parameter needs a JSON mapping: give its type a from_json");
    if (detail::isRecord<T>()) {
      if (argument.is_null()) return T{};
      if (!argument.is_object()) detail::throwKindError(argument, typeName<T>());
    }
    try {
      return argument.get<T>();
    } catch (const nlohmann::json::exception& e) {
      detail::throwRecordError(typeName<T>(), e);
    }
  }
}

// Writes a result with the exact writer.
template <class T>
std::string encodeResult(const T& value) {
  if constexpr (detail::IsOptional<T>::value) {
    return value ? encodeResult(*value) : std::string("null");
  } else {
    static_assert(detail::writable<T>, "a bound operation's result needs a JSON mapping: give its type a to_json");
    std::string out;
    json::appendJson(out, detail::toJsonValue(value));
    return out;
  }
}

// The type as the page's JSDoc writes it; records met on the way get a typedef in `types`.
template <class T>
std::string jsType(TypeTable& types) {
  if constexpr (std::is_void_v<T>) {
    return "null";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (detail::isNumber<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, Dto>) {
    types.try_emplace("Dto",
                      "/**\n"
                      " * The answer of an operation: code 200 and msg \"success\" when it succeeded.\n"
                      " * @typedef {Object} Dto\n"
                      " * @property {number} code\n"
                      " * @property {string} msg\n"
                      " * @property {*} data\n"
                      " */\n");
    return "Dto";
  } else if constexpr (detail::IsVector<T>::value) {
    return "Array<" + jsType<typename T::value_type>(types) + ">";
  } else if constexpr (detail::IsOptional<T>::value) {
    return "(" + jsType<typename T::value_type>(types) + "|null)";
  } else {
    if (!detail::isRecord<T>()) return "*";
    const std::string name = typeName<T>();
    types.try_emplace(name, detail::recordTypedef(name, detail::toJsonValue(T{})));
    return name;
  }
}

}  // namespace lumoset::shell
