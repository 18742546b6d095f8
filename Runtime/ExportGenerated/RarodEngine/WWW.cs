using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace RarodEngine
{
    // A download. Yield it from a coroutine to resume once it is done.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WWW : IDisposable
    {
        // The native download; first field, read by the coroutine machinery.
        internal IntPtr m_Ptr;

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        public WWW(string url, byte[] postData)
        {
            InitWWW(url, postData, null);
        }

        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            string[] flattened = null;
            if (headers != null)
            {
                flattened = new string[headers.Count * 2];
                int i = 0;
                foreach (KeyValuePair<string, string> entry in headers)
                {
                    flattened[i++] = entry.Key;
                    flattened[i++] = entry.Value;
                }
            }
            InitWWW(url, postData, flattened);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        // Stops the download and gives up the native object at once.
        public void Dispose()
        {
            DestroyWWW(true);
            GC.SuppressFinalize(this);
        }

        public string text
        {
            get
            {
                byte[] data = bytes;
                return data == null ? "" : Encoding.UTF8.GetString(data);
            }
        }

        public Dictionary<string, string> responseHeaders
        {
            get
            {
                Dictionary<string, string> result = new Dictionary<string, string>();
                string all = responseHeadersString;
                if (all == null)
                    return result;
                foreach (string line in all.Split('\n'))
                {
                    int colon = line.IndexOf(':');
                    if (colon <= 0)
                        continue;
                    string name = line.Substring(0, colon).Trim();
                    string value = line.Substring(colon + 1).Trim();
                    string earlier;
                    result[name] = result.TryGetValue(name, out earlier) ? earlier + ", " + value : value;
                }
                return result;
            }
        }

        public extern byte[] bytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Null while all is well.
        public extern string error
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float uploadProgress
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The URL without credentials.
        public extern string url
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        extern string responseHeadersString
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitWWW(string url, byte[] postData, string[] headers);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyWWW(bool cancel);
    }
}
