// The simulator's AI add-on packages, for an automatic livery rescan: the SimObjects folders of the active
// packages of add-ons.cfg (through each package's add-on.xml) and of the active entries of simobjects.cfg.
// The files are read line by line as text in any encoding; folders are Windows path texts, appended to the
// rescan's folder list in the order found.
#pragma once

#include <string>
#include <vector>

// add-ons.cfg in the user's application data folder, under Lockheed Martin\Prepar3D v<major version>.
void lf_readAddOnsCfg(std::vector<std::string> &folders);
// simobjects.cfg in C:\ProgramData\Lockheed Martin\Prepar3D v<major version>.
void lf_readSimObjectsCfg(std::vector<std::string> &folders);
// The SimObjects components of one package's add-on.xml.
void lf_exploreAddOnXml(std::vector<std::string> &folders, const std::string &packagePath);
