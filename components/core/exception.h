// The layer's error type. Everything the components raise derives from
// Exception, whose message is what the default error handling shows.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  std::string Message() const { return what(); }
};

// A stored window description could not be read or applied.
class EReadError : public Exception {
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
