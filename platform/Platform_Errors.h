// The small exception classes of the platform layer (the class library's list, cast, conversion and stream errors).
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class EPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A list index out of bounds.
class EListError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

// An object is not of the class a cast asked for.
class EInvalidCast : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

// A text is not a number.
class EConvertError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

// Streams: opening, reading and writing.
class EStreamError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

}  // namespace platform
