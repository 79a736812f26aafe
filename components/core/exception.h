// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The layer's error type. Everything the components raise derives from
// Exception, whose message is what the default error handling shows.
#pragma once

#include <exception>
#include <string>

// Keeps its message in a plain std::string rather than deriving from
// std::runtime_error, whose reference-counted string drags a large part of
// the C++ runtime into a statically linked executable.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// A stored window description could not be read or applied.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// A window description cannot be written in the binary form.
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

// A window class has no stored description although one is required.
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};

// An operation the object cannot do in its present state.
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// What the default error handling shows for a thrown value that is not a
// std::exception and so carries no message.
inline constexpr char kUnknownErrorMessage[] =
    "An error of unknown kind occurred (the thrown value has no message)";
