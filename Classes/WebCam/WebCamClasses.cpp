/*
 * Declares the webcam texture class once, however often it is called.
 */
#include "Classes/WebCam/WebCamClasses.h"
#include "Classes/WebCam/WebCamTexture.h"

void RegisterWebCamClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    WebCamTexture::DeclareClass();
}
