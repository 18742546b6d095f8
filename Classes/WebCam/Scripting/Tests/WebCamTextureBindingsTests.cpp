// The managed WebCamTexture driven through the real runtime: construction,
// requested settings, the device list as managed values, play and stop.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "Classes/WebCam/MyAVController.h"
#include "Classes/WebCam/Scripting/WebCamTextureBindings.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Classes/WebCam/WebCamTexture.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
// Without `exceptionClass` a managed exception fails the test; with it, the name of the thrown
// class is stored, or an empty string when nothing was thrown. Mono hands the exception back
// through the last argument of the call, so it does not unwind through this C++ code.
MonoObject* Invoke(MonoMethod* method, void* self, void** args, std::string* exceptionClass = nullptr)
{
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, self, args, &exception);
    if (exceptionClass != nullptr)
        *exceptionClass = exception ? mono_class_get_name(mono_object_get_class(exception)) : "";
    else
        EXPECT_EQ(exception, nullptr);
    return result;
}

MonoMethod* Getter(MonoClass* klass, const char* property)
{
    MonoProperty* p = mono_class_get_property_from_name(klass, property);
    return p != nullptr ? mono_property_get_get_method(p) : nullptr;
}

// `value` follows the convention of mono_runtime_invoke: a value type is passed as a pointer to
// its data, a reference type as the object pointer itself. That is why the test passes &width for
// a number but the MonoString directly for the device name.
void Set(MonoClass* klass, MonoObject* self, const char* property, void* value)
{
    MonoProperty* p = mono_class_get_property_from_name(klass, property);
    ASSERT_NE(p, nullptr) << property;
    void* args[1] = {value};
    Invoke(mono_property_get_set_method(p), self, args);
}

// The UTF-8 text is a buffer allocated by Mono that the caller owns, so it is copied into the
// result before mono_free gives it back.
std::string ToUtf8(MonoObject* string)
{
    char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(string));
    std::string result(text);
    mono_free(text);
    return result;
}
} // namespace

TEST(WebCamTextureScripting, ScriptsCreateConfigureListPlayAndStop)
{
    EnsureManagedRuntime();
    // The runtime's start registered them already through its hook; this
    // call is what links them in, and registering again changes nothing.
    RegisterWebCamTextureBindings();
    MonoManager* manager = SharedLoadedManager();
    ASSERT_NE(manager, nullptr);
    MonoImage* engine = manager->GetImage(0);
    MonoClass* webcamClass = mono_class_from_name(engine, "RarodEngine", "WebCamTexture");
    MonoClass* deviceClass = mono_class_from_name(engine, "RarodEngine", "WebCamDevice");
    ASSERT_NE(webcamClass, nullptr);
    ASSERT_NE(deviceClass, nullptr);

    const std::string folder = MakeTestFolder();
    // One picture serves as the recording of both devices, so they differ only in their name and
    // front flag.
    cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(1, 2, 3));
    ASSERT_TRUE(cv::imwrite(folder + "/f000.png", frame));
    const std::string pattern = folder + "/f%03d.png";
    // With the scan off, the two sources below are the whole list, so its length and order do not
    // depend on the machine.
    SetWebCamDeviceScan(false);
    SetWebCamSources({{"Back", pattern.c_str(), false}, {"Front", pattern.c_str(), true}});

    // new WebCamTexture()
    MonoObject* managed = mono_object_new(mono_domain_get(), webcamClass);
    // The pinned handle keeps the wrapper from being moved or collected while the test holds it as
    // a raw pointer, including after its native texture is destroyed.
    uint32_t pin = mono_gchandle_new(managed, true);
    // mono_object_new only allocates the object, so its constructor has to be run explicitly
    // before there is a native texture to look up.
    Invoke(mono_class_get_method_from_name(webcamClass, ".ctor", 0), managed, nullptr);
    WebCamTexture* texture = dynamic_cast<WebCamTexture*>(ManagedObjectToNative(managed));
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->GetInstanceID(), 0);
    EXPECT_EQ(texture->GetManagedObject(), managed);
    EXPECT_TRUE(texture->GetDevice().empty());
    EXPECT_EQ(texture->GetRequestedWidth(), 0);

    MonoString* name = mono_string_new(mono_domain_get(), "Front");
    int width = 480, height = 360;
    float fps = 12.5f;
    Set(webcamClass, managed, "deviceName", name);
    Set(webcamClass, managed, "requestedWidth", &width);
    Set(webcamClass, managed, "requestedHeight", &height);
    Set(webcamClass, managed, "requestedFPS", &fps);
    // The values were set through the managed properties and are read from the native object,
    // which shows that each setter reached its own native field.
    EXPECT_EQ(texture->GetDevice(), "Front");
    EXPECT_EQ(texture->GetRequestedWidth(), 480);
    EXPECT_EQ(texture->GetRequestedHeight(), 360);
    EXPECT_FLOAT_EQ(texture->GetRequestedFPS(), 12.5f);

    // WebCamTexture.devices, read back through WebCamDevice's own getters.
    MonoArray* devices = reinterpret_cast<MonoArray*>(Invoke(Getter(webcamClass, "devices"), nullptr, nullptr));
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(mono_array_length(devices), 2u);
    const int elementSize = mono_class_array_element_size(deviceClass);
    struct Expected
    {
        const char* name;
        bool front;
    } expected[] = {{"Back", false}, {"Front", true}};
    for (int i = 0; i < 2; ++i)
    {
        // WebCamDevice is a value type, so the array holds the structs themselves. The element's
        // address inside the array is what its getters take as their instance.
        void* element = mono_array_addr_with_size(devices, elementSize, i);
        EXPECT_EQ(ToUtf8(Invoke(Getter(deviceClass, "name"), element, nullptr)), expected[i].name);
        MonoObject* front = Invoke(Getter(deviceClass, "isFrontFacing"), element, nullptr);
        EXPECT_EQ(*static_cast<MonoBoolean*>(mono_object_unbox(front)) != 0, expected[i].front);
    }

    // A bool getter returns a boxed value; it is unboxed here and asked anew on each call, before
    // and after Stop.
    auto isPlaying = [&] {
        MonoObject* boxed = Invoke(Getter(webcamClass, "isPlaying"), managed, nullptr);
        return *static_cast<MonoBoolean*>(mono_object_unbox(boxed)) != 0;
    };
    Invoke(mono_class_get_method_from_name(webcamClass, "Play", 0), managed, nullptr);
    EXPECT_TRUE(isPlaying());
    EXPECT_TRUE(texture->IsCaptureOpen());
    // Only the second source is front facing, so this proves that the name set above picked the
    // device; an empty name would have taken the first one, "Back".
    EXPECT_TRUE(texture->GetController()->IsFrontFacing());
    MonoObject* updated = Invoke(Getter(webcamClass, "didUpdateThisFrame"), managed, nullptr);
    // Whether a frame has been uploaded by now is not settled here, so the managed answer is only
    // compared with the native one.
    EXPECT_EQ(*static_cast<MonoBoolean*>(mono_object_unbox(updated)) != 0, texture->DidUpdateThisFrame());
    Invoke(mono_class_get_method_from_name(webcamClass, "Stop", 0), managed, nullptr);
    EXPECT_FALSE(isPlaying());
    EXPECT_FALSE(texture->IsCaptureOpen());

    // Once the engine object is gone, calls on the script's reference throw.
    DestroyObjectFully(texture);
    std::string exceptionClass;
    // The pinned wrapper outlives the texture but no longer leads to a native object, so
    // ToWebCamOrThrow raises. Passing `exceptionClass` turns the expected exception into a value
    // to compare instead of a test failure.
    Invoke(mono_class_get_method_from_name(webcamClass, "Play", 0), managed, nullptr, &exceptionClass);
    EXPECT_EQ(exceptionClass, "NullReferenceException");
    mono_gchandle_free(pin);
}
