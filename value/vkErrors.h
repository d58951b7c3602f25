// Exceptions raised by the library. Every failure carries a fixed English text; callers that
// need to tell failures apart catch the derived classes.
#pragma once

#include <stdexcept>
#include <string>

namespace vk {

// Base of every exception the library raises.
class EVKError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A text could not be read as the number a value or field needs.
class EVKConvertError : public EVKError {
public:
  using EVKError::EVKError;
};

// An index named an element that does not exist ("Argument out of range").
class EVKArgumentOutOfRange : public EVKError {
public:
  EVKArgumentOutOfRange() : EVKError("Argument out of range") {}
};

// A keyed list refused an operation (duplicates, moving entries of a sorted list).
class EVKListError : public EVKError {
public:
  using EVKError::EVKError;
};

} // namespace vk
