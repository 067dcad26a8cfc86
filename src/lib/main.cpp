/*
 * Process entry point; control goes straight to orlo::start_app, which never returns.
 */
#include "lib/run.hpp"

int main() { orlo::start_app(); }
