#pragma once

#include <string>
#include <vector>

// The match result list that the strategies append to, and that the body page keeps as its extracted
// item list: found texts in text order, duplicates kept.
using MatchResultList = std::vector<std::u16string>;
