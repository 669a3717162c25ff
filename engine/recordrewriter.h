#pragma once
// The rewriting rules that every framed record goes through, in this order:
//   - the ISO tag rule: the letter V becomes the prefix C0 (every V removed, C0 put where the first was);
//   - the I-CODE tag rule: the letter I becomes the prefix 40, followed by the next 16 characters with
//     their two-character groups reversed (every I removed first);
//   - the date rule: every "{DATE}" becomes today's UTC date as dd.mm.yyyy.
// Searches are case-sensitive; no setting switches the rules.

#include <string>
#include <string_view>

#include "platform/clock.h"

// The two-character groups of t in reverse order, grouped from the end; a lone first character
// becomes the last group with a 0 before it: 12345 gives 452301.
std::string PairReverse(std::string_view t);

void RewriteRecord(std::string& strData, const CClock& clock = CClock::System());
