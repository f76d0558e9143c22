#pragma once

// The diarizer's value types live with the diarizer.
#include "speakers/DiarizationKit/Diarization.h"
