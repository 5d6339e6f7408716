/*
 * Pins down how an error chain is built, walked, printed and converted. The tests build chains by
 * constructor or by context(), then compare report() with literal text, or flatten chain() and
 * causes() through messages() and compare the lists. The later tests cover Error::from and the two
 * wrappers for std::expected, fed by small helper functions that succeed or fail on demand.
 */
#include "error_chain/error.hpp"

#include <expected>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using error_chain::Error;

// A plain error type: only a display message.
struct ParseFailure {
  std::string message() const { return "unexpected end of input"; }
};

// An error type whose values carry a cause of their own.
namespace located {
struct LocatedError {
  int offset;
  std::string message() const { return "at " + std::to_string(offset) + ": bad token"; }
};
// Declared in the namespace of LocatedError, where argument-dependent lookup can find it.
// ParseFailure has no such function, so the two types cover both ways through Error::from.
Error to_error_chain(const LocatedError& e) { return Error(e.message(), Error("invalid digit found in string")); }
}  // namespace located

// Flattens a range into its messages in walking order, so that one comparison checks content,
// order and length together.
std::vector<std::string> messages(const Error::Range& range) {
  std::vector<std::string> out;
  for (const Error& e : range) {
    out.push_back(e.message());
  }
  return out;
}

TEST(ErrorReport, LayoutByNumberOfCauses) {
  struct Case {
    Error error;
    std::string report;
  };
  // A single cause is indented by four spaces and has no number; from two causes on they are
  // numbered from 0. Further lines of a message align under its first: four spaces, or seven
  // behind a number, since "0: " takes three more.
  const std::vector<Case> cases = {
      {Error("cannot open file"), "cannot open file"},
      {Error("template options are invalid", Error("width must be positive")),
       "template options are invalid\n\nCaused by:\n    width must be positive"},
      {Error("No such file or directory (os error 2)").context("cannot read font").context("cannot embed fonts"),
       "cannot embed fonts\n\nCaused by:\n    0: cannot read font\n    1: No such file or directory (os error 2)"},
      {Error("outer", Error("first line\nsecond line")), "outer\n\nCaused by:\n    first line\n    second line"},
      {Error("outer", Error("a\nb", Error("c"))), "outer\n\nCaused by:\n    0: a\n       b\n    1: c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.report(), c.report);
  }
}

TEST(Error, ChainAndCauses) {
  // The last context added becomes the top message and the first error stays at the bottom, so the
  // chain reads in the reverse order of the calls.
  const Error e = Error("root").context("middle").context("top");
  EXPECT_EQ(e.message(), "top");
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->message(), "middle");
  EXPECT_EQ(e.cause_count(), 2U);
  EXPECT_EQ(messages(e.chain()), (std::vector<std::string>{"top", "middle", "root"}));
  EXPECT_EQ(messages(e.causes()), (std::vector<std::string>{"middle", "root"}));
  EXPECT_TRUE(messages(Error("alone").causes()).empty());

  // Copies are deep: the copy's chain outlives the original.
  Error copy = Error("tmp");
  {
    // The inner scope ends the life of the original before the copy is read.
    const Error original = Error("cause").context("outer");
    copy = original;
  }
  EXPECT_EQ(copy.report(), "outer\n\nCaused by:\n    cause");
}

TEST(Error, LongChainIsCopiedAndDestroyedWithoutRecursion) {
  Error e("root");
  // A copy or destructor that called itself once per link would need 200000 nested frames here and
  // could exhaust the stack.
  for (int i = 0; i < 200000; ++i) {
    e = std::move(e).context("step");
  }
  EXPECT_EQ(e.cause_count(), 200000U);
  const Error copy = e;
  EXPECT_EQ(copy.cause_count(), 200000U);
  EXPECT_EQ(messages(copy.chain()).back(), "root");
}

TEST(ErrorFrom, UsesToErrorChainWhenDeclared) {
  EXPECT_EQ(Error::from(ParseFailure{}).report(), "unexpected end of input");
  EXPECT_EQ(Error::from(located::LocatedError{12}).report(),
            "at 12: bad token\n\nCaused by:\n    invalid digit found in string");
  const Error already("kept", Error("below"));
  // An Error given to Error::from keeps its cause; were it flattened to its message, the second
  // report would lack "below".
  EXPECT_EQ(Error::from(already).report(), already.report());
}

std::expected<int, ParseFailure> parse(bool ok) {
  if (ok) {
    return 7;
  }
  return std::unexpected(ParseFailure{});
}

std::expected<void, located::LocatedError> check(bool ok) {
  if (ok) {
    return {};
  }
  return std::unexpected(located::LocatedError{3});
}

TEST(Context, WrapsOnlyErrors) {
  const auto ok = error_chain::context(parse(true), "cannot parse");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 7);

  const auto failed = error_chain::context(parse(false), "cannot parse");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().report(), "cannot parse\n\nCaused by:\n    unexpected end of input");

  const auto void_failed = error_chain::context(check(false), "check failed");
  ASSERT_FALSE(void_failed.has_value());
  EXPECT_EQ(messages(void_failed.error().chain()),
            (std::vector<std::string>{"check failed", "at 3: bad token", "invalid digit found in string"}));
  EXPECT_TRUE(error_chain::context(check(true), "check failed").has_value());

  // Context over an Error result stacks.
  const auto twice = error_chain::context(failed, "outer");
  // The failed result already has one cause, so one more context makes two.
  EXPECT_EQ(twice.error().cause_count(), 2U);

  // Counts the calls of the lambdas: the message must not be built for a success, and is built
  // once for a failure.
  int built = 0;
  const auto lazy_ok = error_chain::with_context(parse(true), [&] {
    ++built;
    return std::string("never");
  });
  EXPECT_TRUE(lazy_ok.has_value());
  EXPECT_EQ(built, 0);
  const auto lazy_failed = error_chain::with_context(parse(false), [&] {
    ++built;
    return std::string("built");
  });
  EXPECT_EQ(lazy_failed.error().message(), "built");
  EXPECT_EQ(built, 1);
}

}  // namespace
