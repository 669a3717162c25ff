#pragma once
// The simple beep of a refused input. Beeps are counted, so that tests can see them.

void MessageBeep();
unsigned long BeepCount();
