// A later copy of Veldrane, of an older version, in the same process: the
// copies' own sources built a second time, with state of their own, as a
// second DLL has.
#include "veldrane_version.h"
#undef VELDRANE_VERSION
#define VELDRANE_VERSION "1.0.3"
#define StandDownForFirstCopy LaterCopyStandsDown
#define LogOtherCopies LaterCopyLogsOthers
#define OlderCopyRuns LaterCopySeesOlderCopy
#define StandDownForOlderCopy LaterCopyStandsDownForOlderCopy
#define AnswerLaterOlderCopy LaterCopyAnswersOlderCopy
#include "copies/copies.cpp"
