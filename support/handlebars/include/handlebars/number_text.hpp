#pragma once
// The text form of a JSON number, shared by everything that writes numbers as text.
//
// Integers are written in decimal. A double is written with the shortest digits that read back to the
// same double; numbers from 1e-7 up to below 1e21 in magnitude are written in positional notation and
// keep a fractional part ("1.0", "0.7", "100000000000000000000.0"), others in exponent notation
// ("1e+21", "1.5e-7"). Non-finite doubles have no JSON form and are written as "null".

#include <cstdint>
#include <string>

namespace handlebars {

void append_number_text(std::string& out, double value);
void append_number_text(std::string& out, std::int64_t value);
void append_number_text(std::string& out, std::uint64_t value);

std::string number_text(double value);
std::string number_text(std::int64_t value);
std::string number_text(std::uint64_t value);

}  // namespace handlebars
