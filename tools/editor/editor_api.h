// The functions the page's script calls (editor_api.cpp, studio_api.cpp), for
// a native build of the page's code: the tests call them as the script does.
#pragma once

#include <cstdint>

extern "C" {
// Starts with the page's files under `root` and the shipped layout, dictionaries
// and font in `shippedFolder` (the page itself: EditorStart).
void EditorStartIn(const char* root, const char* shippedFolder);
const char* EditorShippedLayout(int* size);
const char* EditorOpen(const char* bytes, int size);
void EditorApply();
const char* EditorBytes(int* size);
void EditorSet(const char* key, const char* value, int apply);
void EditorGauge(int health, int armour);
void EditorBackground(int width, int height, const uint8_t* rgba);
const uint8_t* EditorDraw(int x, int y, int w, int h);
const int* EditorChanged();
const char* EditorState(int full);
const double* EditorNumbers();
int EditorNumberReads(const char* text);
void EditorScreenFix(int fix);

void StudioState(int wanted, int wantedBlink, int weapon, int ammoFirst, int ammoSecond, int moneyChange, int phone,
                 int about, int hit);
const char* StudioDictionaries();
const uint8_t* StudioTexturePixels(int dictionary, int texture);
int StudioDictionaryIndex(const char* name);
const char* StudioOpenDictionary(const char* name, const uint8_t* bytes, int size);
const char* StudioReplaceTexture(int dictionary, int texture, const char* fileName, const uint8_t* bytes, int size);
const uint8_t* StudioSaveDictionary(int dictionary, int* size);
const char* StudioDictionaryName(int dictionary);

const char* StudioSessionSet(const char* script);
const char* StudioSessionInfo();
void StudioPlayTo(double ms);
double StudioPlayNow();
const char* StudioSessionEvent(double ms, const char* what);
}

namespace editor {
// Lays the host's code again and has the plug-in read the layout, as a start does.
void LayHostAgain();
}  // namespace editor
