// Process entry.
#include "app/ProcessEntry.h"

// Runner_Main does all the work; its result becomes the exit code.
int main(int argc, char** argv)
{
    return Runner_Main(argc, argv);
}
