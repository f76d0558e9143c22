// kavu-calendar-reader: reads one calendar file for Kavu, which starts it
// afresh for each file, so a rule that holds libical can be stopped. The
// request on standard input, the result on standard output, the progress in
// the shared memory at descriptor 3.
#include "calendar/CalendarReader.h"

int main()
{
    return kavu::runCalendarReader(0, 1, 3);
}
