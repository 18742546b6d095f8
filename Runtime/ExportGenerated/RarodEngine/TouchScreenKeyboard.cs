using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    [StructLayout(LayoutKind.Sequential)]
    struct TouchScreenKeyboard_InternalConstructorHelperArguments
    {
        public uint keyboardType;
        public uint autocorrection;
        public uint multiline;
        public uint secure;
        public uint alert;
    }

    // The on-screen keyboard; its native record goes when the runtime
    // finalizes the object.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TouchScreenKeyboard
    {
        internal IntPtr keyboardWrapper;

        TouchScreenKeyboard(string text, int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                            string textPlaceholder)
        {
            TouchScreenKeyboard_InternalConstructorHelperArguments arguments =
                new TouchScreenKeyboard_InternalConstructorHelperArguments();
            arguments.keyboardType = Convert.ToUInt32((object)keyboardType);
            arguments.autocorrection = Convert.ToUInt32(autocorrection);
            arguments.multiline = Convert.ToUInt32(multiline);
            arguments.secure = Convert.ToUInt32(secure);
            arguments.alert = Convert.ToUInt32(alert);
            TouchScreenKeyboard_InternalConstructorHelper(ref arguments, text, textPlaceholder);
        }

        ~TouchScreenKeyboard()
        {
            Release();
        }

        void Release()
        {
            Destroy();
        }

        public static TouchScreenKeyboard Open(string text, int keyboardType, bool autocorrection, bool multiline,
                                               bool secure, bool alert, string textPlaceholder)
        {
            return new TouchScreenKeyboard(text, keyboardType, autocorrection, multiline, secure, alert,
                                           textPlaceholder);
        }

        public static TouchScreenKeyboard OpenDefault(string text, int keyboardType, bool autocorrection,
                                                      bool multiline, bool secure)
        {
            return Open(text, keyboardType, autocorrection, multiline, secure, false, "");
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void TouchScreenKeyboard_InternalConstructorHelper(
            ref TouchScreenKeyboard_InternalConstructorHelperArguments arguments, string text, string textPlaceholder);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Destroy();

        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool done { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // The older keyboard object: it only releases its native record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class iPhoneKeyboard
    {
        internal IntPtr keyboardWrapper;

        iPhoneKeyboard()
        {
        }

        ~iPhoneKeyboard()
        {
            Release();
        }

        void Release()
        {
            Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Destroy();
    }
}
