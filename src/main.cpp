/*
 * Hands the command line to sailfishapp_main, whose result becomes the exit code.
 */
#include "startup.h"

int main(int argc, char *argv[])
{
    return sailfishapp_main(argc, argv);
}
