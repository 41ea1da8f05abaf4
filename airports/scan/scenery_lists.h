// The scenery folders the simulator itself knows: the active areas of its scenery.cfg and the paths of
// its scenery_add-ons.xml, in the simulator's data folder of the installed major version. Both files are
// read line by line as text in any of the text encodings; folders are Windows path texts.
#pragma once

#include <string>
#include <vector>

// Sets active when the line holds one of "Active", "ACTIVE", "active" and one of "True", "TRUE",
// "true"; never clears it. Shared by every reader of the simulator's area and package lists.
void gf_markActiveTrue(bool &active, const std::string &line);

// Appends the folders of scenery.cfg's active areas, in file order.
void lf_readSceneryCfg(std::vector<std::string> &folders);
// Appends the <Path> values of scenery_add-ons.xml, in file order.
void lf_readSceneryAddonsXml(std::vector<std::string> &folders);

// The area blocks of scenery.cfg as its lines go by.
struct SceneryCfgAreas {
    std::string baseFolder;         // SIM_INSTALL_PATH: relative area paths lie below it
    std::string stockFolder;        // the simulator's Scenery folder; empty: not tested
    std::vector<std::string> block; // trimmed lines of the area being read
    std::vector<std::string> *folders = nullptr;
    bool areaSeen = false;
};

// One line of scenery.cfg: an area header ends the block before it, other lines join the block.
void lf_splitSceneryAreas(const std::string &line, SceneryCfgAreas &areas);
// An active block's Local lines become folders.
void lf_processSceneryArea(const SceneryCfgAreas &areas);
void lf_sceneryCfgAreaPaths(const std::string &line, const SceneryCfgAreas &areas);
void lf_addonsXmlPathLine(const std::string &line, std::vector<std::string> &folders);
