// The resources the effects share, made by the score's loadDemo.
#include "effects/fx_common.h"

Texture* treeTexture1 = nullptr;
Texture* treeTexture2 = nullptr;
Texture* gradientTexture = nullptr;
Font* demoFont = nullptr;
