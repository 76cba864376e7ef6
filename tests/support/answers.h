#pragma once
// IsAnswer: a GoogleTest matcher of an operation's answer by what it means, its code, message
// and data, not by its bytes. The data is compared as a JSON value: how a value is written
// (escapes, the order of members) is the encoding's affair and tested once, with the encoding.
#include <gmock/gmock.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "service/dto.h"

namespace lumoset::testsupport {

// The answer's data as the page reads it.
inline nlohmann::json answerData(const Dto& answer) {
  std::string text;
  appendValue(text, answer.Data);
  return nlohmann::json::parse(text, nullptr, false);
}

class AnswerMatcher : public ::testing::MatcherInterface<const Dto&> {
 public:
  AnswerMatcher(std::int64_t code, ::testing::Matcher<const std::string&> msg, std::optional<nlohmann::json> data)
      : code_(code), msg_(std::move(msg)), data_(std::move(data)) {}

  bool MatchAndExplain(const Dto& answer, ::testing::MatchResultListener* listener) const override {
    *listener << "which is " << toJson(answer);
    return answer.Code == code_ && msg_.Matches(answer.Msg) && (!data_ || answerData(answer) == *data_);
  }

  void DescribeTo(std::ostream* os) const override {
    *os << "is an answer with code " << code_ << ", a message that ";
    msg_.DescribeTo(os);
    if (data_) *os << " and the data " << data_->dump();
  }

  void DescribeNegationTo(std::ostream* os) const override {
    *os << "is not ";
    DescribeTo(os);
  }

 private:
  std::int64_t code_;
  ::testing::Matcher<const std::string&> msg_;
  std::optional<nlohmann::json> data_;
};

// An answer with this code and message (a text, or a matcher of one such as StartsWith), whatever
// its data.
inline ::testing::Matcher<const Dto&> IsAnswer(std::int64_t code, ::testing::Matcher<const std::string&> msg) {
  return ::testing::MakeMatcher(new AnswerMatcher(code, std::move(msg), std::nullopt));
}

// An answer with this code, message and data, the data given as JSON text ("null" for none).
inline ::testing::Matcher<const Dto&> IsAnswer(std::int64_t code, ::testing::Matcher<const std::string&> msg,
                                               const std::string& data) {
  return ::testing::MakeMatcher(new AnswerMatcher(code, std::move(msg), nlohmann::json::parse(data)));
}

}  // namespace lumoset::testsupport
