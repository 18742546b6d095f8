using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // One character of a font's texture as scripts see it.
    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float width;
        public int size;
        public int style;
        public bool flipped;
    }

    public sealed class Font : Object
    {
        public delegate void FontTextureRebuildCallback();

        private FontTextureRebuildCallback m_FontTextureRebuildCallback;

        public Font() { Internal_CreateFont(this, null); }
        public Font(string name) { Internal_CreateFont(this, name); }

        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern string[] fontNames
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern CharacterInfo[] characterInfo
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public FontTextureRebuildCallback textureRebuildCallback
        {
            get { return GetRebuildCallback(); }
            set { SetRebuildCallback(value); }
        }

        public void AddRebuildCallback(FontTextureRebuildCallback callback)
        {
            m_FontTextureRebuildCallback =
                (FontTextureRebuildCallback)Delegate.Combine(m_FontTextureRebuildCallback, callback);
        }

        public void RemoveRebuildCallback(FontTextureRebuildCallback callback)
        {
            m_FontTextureRebuildCallback =
                (FontTextureRebuildCallback)Delegate.Remove(m_FontTextureRebuildCallback, callback);
        }

        public FontTextureRebuildCallback GetRebuildCallback() { return m_FontTextureRebuildCallback; }
        public void SetRebuildCallback(FontTextureRebuildCallback callback) { m_FontTextureRebuildCallback = callback; }

        // Called by the engine after the font's texture was rebuilt.
        void InvokeFontTextureRebuildCallback_Internal()
        {
            if (m_FontTextureRebuildCallback != null)
                m_FontTextureRebuildCallback();
        }

        public void RequestCharactersSized(string characters, int size) { RequestCharactersInTexture(characters, size, 0); }
        public void RequestCharacters(string characters) { RequestCharactersInTexture(characters, 0, 0); }

        public bool GetCharacterInfoSized(char ch, out CharacterInfo info, int size)
        {
            return GetCharacterInfo(ch, out info, size, 0);
        }

        public bool GetCharacterInfoDefault(char ch, out CharacterInfo info) { return GetCharacterInfo(ch, out info, 0, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasCharacter(char c);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RequestCharactersInTexture(string characters, int size, int style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetCharacterInfo(char ch, out CharacterInfo info, int size, int style);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateFont(Font self, string name);
    }
}
