/* Test DLL for the sim PE loader. Freestanding: no CRT, only the imports below.
 * On attach it calls both imports with values reached through absolute
 * pointers, so a missing relocation or an unbound import is visible to the
 * test. */

__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
__declspec(dllimport) int __stdcall MessageBoxA(void* window, const char* text,
                                                const char* caption, unsigned type);

static unsigned long g_delay = 1234;
/* Stored as absolute addresses, so each needs a base relocation. volatile
 * keeps the compiler from folding them into the code. */
static unsigned long* volatile g_delay_ptr = &g_delay;
static const char* volatile g_text = "fixture attach";

/* Gives the inspector an export to find. */
__declspec(dllexport) int FixtureProbe(void) { return 42; }

int __stdcall DllMain(void* instance, unsigned long reason, void* reserved) {
  (void)instance;
  (void)reserved;
  if (reason == 1) {
    Sleep(*g_delay_ptr);
    return MessageBoxA(0, g_text, "fixture", 0x40);
  }
  return reason == 0 ? 7 : 0;
}
