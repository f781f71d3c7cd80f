// Tree silhouettes: three black shapes cut out by the alpha of treeTexture1 and
// treeTexture2, standing on the bottom edge. Stateless; needs a current GL context.
#pragma once

#include "effects/demo_fx.h"

class treeFragment : public DemoFX {
  public:
    void start() override {}
    // Leaves the identity in the model-view matrix (it is loaded, not pushed).
    void draw(float dt) override;
};
