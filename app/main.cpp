/*
 * Hands the command line to startup::run and returns its exit code.
 */
#include "app/Startup.h"

int main(int argc, char *argv[])
{
    return startup::run(argc, argv);
}
