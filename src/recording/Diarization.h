#pragma once

// The diarizer's value types live with the diarizer.
#include "recording/DiarizationKit/Diarization.h"
