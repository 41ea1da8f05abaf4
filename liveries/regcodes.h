// Registration codes: bindings of real registrations to installed livery titles, from the liveries'
// own atc ids, input\regcodesAIG\AIG-regcodes.xml and the user's files in input\my_regcodes, applied in
// that order (a later source overrides an earlier binding). Special codes reserve their title. The same
// files name the "don't use" titles that a rescan skips.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Registration -> title view into the livery index.
extern std::unordered_map<std::string, std::string_view> regcodeTitles;
// One entry per special registration bound, so a title may stand several times.
extern std::vector<std::string_view> reservedTitles;
// The distinct titles of reservedTitles, for the matcher's test.
extern std::unordered_set<std::string_view> reservedTitleSet;
// Filled before a rescan's folder search and emptied when it ends; empty on the read path.
extern std::vector<std::string> dontUseTitles;
// The lines of output\info\OfflineRegcodes.txt.
extern std::vector<std::string> offlineRegcodeReport;

// The atc ids of scannedLiveries, in list order. A registration already bound to another title keeps
// that binding and the livery loses its atc id; the clashes go to output\errors\InlineRegcodes.txt.
void lf_bindInlineRegcodes();
// AIG-regcodes.xml, then the my_regcodes files, and the report OfflineRegcodes.txt (removed first).
void lf_processOfflineRegcodes();
void lf_readAigRegcodes();
// The ".TXT" files (any letter case) directly in input\my_regcodes, in name order.
void lf_readMyRegcodeFiles();

// Append to dontUseTitles: AIG entries with a title and no registration, and my_regcodes lines of one
// field longer than 8 characters; each title once per file.
void lf_readAigDontUseTitles();
void lf_readMyDontUseTitles();
