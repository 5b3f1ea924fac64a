#include "app/startup.h"

// The phone's launcher starts the program through its booster, which loads the
// executable as a library and calls main: so main stays in the dynamic symbol
// table even where everything else is built with hidden visibility.
Q_DECL_EXPORT int main(int argc, char *argv[])
{
    return sailfishapp_main(argc, argv);
}
