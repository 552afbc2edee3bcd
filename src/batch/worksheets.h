#pragma once

namespace qolva {

// qolva-batch worksheets A.json B.json ...: the JSON worksheets of a class gathered into one CSV
// table, a line per question of each. argv[0] is "worksheets". Returns the exit status.
int runWorksheets(int argc, char** argv);

}  // namespace qolva
