// morvan-watch's two jobs: listing the running doors, and sitting at one.
#pragma once

#include <string>

int ListDoors();                        // exit status
int AttachTo(const std::string& name);  // exit status
// Connects to the named seat; -1 with the reason in error.
int ConnectSeat(const std::string& name, std::string& error);
