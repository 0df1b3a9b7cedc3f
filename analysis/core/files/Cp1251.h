#pragma once
// Windows-1251 <-> UTF-8 for the text the old programs wrote. A fixed table
// rather than iconv, so conversion does not depend on installed gconv modules.
#include <string>
#include <string_view>

namespace tessaryn {

std::string cp1251ToUtf8(std::string_view cp1251);
// Characters Windows-1251 cannot hold (and malformed UTF-8) become '?'.
std::string utf8ToCp1251(std::string_view utf8);

}  // namespace tessaryn
