using System;
using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // A sound asset; a clip made by a script takes its samples from its reader callback.
    public sealed class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        private PCMReaderCallback m_PCMReaderCallback;
        private PCMSetPositionCallback m_PCMSetPositionCallback;

        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int samples { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int channels { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isReadyToPlay { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetData(float[] data, int offsetSamples);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetData(float[] data, int offsetSamples);

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool _3D,
                                       bool stream)
        {
            return CreateWithCallbacks(name, lengthSamples, channels, frequency, _3D, stream, null, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool _3D,
                                       bool stream, PCMReaderCallback pcmreadercallback)
        {
            return CreateWithCallbacks(name, lengthSamples, channels, frequency, _3D, stream, pcmreadercallback, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool _3D,
                                       bool stream, PCMReaderCallback pcmreadercallback,
                                       PCMSetPositionCallback pcmsetpositioncallback)
        {
            return CreateWithCallbacks(name, lengthSamples, channels, frequency, _3D, stream, pcmreadercallback,
                                       pcmsetpositioncallback);
        }

        public static AudioClip CreateWithReader(string name, int lengthSamples, int channels, int frequency,
                                                 bool _3D, bool stream, PCMReaderCallback pcmreadercallback)
        {
            return CreateWithCallbacks(name, lengthSamples, channels, frequency, _3D, stream, pcmreadercallback, null);
        }

        public static AudioClip CreateWithCallbacks(string name, int lengthSamples, int channels, int frequency,
                                                    bool _3D, bool stream, PCMReaderCallback pcmreadercallback,
                                                    PCMSetPositionCallback pcmsetpositioncallback)
        {
            if (name == null)
                throw new NullReferenceException();
            AudioClip clip = Construct_Internal();
            if (pcmreadercallback != null)
                clip.AddReaderCallback(pcmreadercallback);
            if (pcmsetpositioncallback != null)
                clip.AddSetPositionCallback(pcmsetpositioncallback);
            clip.Init_Internal(name, lengthSamples, channels, frequency, _3D, stream);
            return clip;
        }

        public void AddReaderCallback(PCMReaderCallback callback)
        {
            m_PCMReaderCallback = (PCMReaderCallback)Delegate.Combine(m_PCMReaderCallback, callback);
        }

        public void RemoveReaderCallback(PCMReaderCallback callback)
        {
            m_PCMReaderCallback = (PCMReaderCallback)Delegate.Remove(m_PCMReaderCallback, callback);
        }

        public void AddSetPositionCallback(PCMSetPositionCallback callback)
        {
            m_PCMSetPositionCallback = (PCMSetPositionCallback)Delegate.Combine(m_PCMSetPositionCallback, callback);
        }

        public void RemoveSetPositionCallback(PCMSetPositionCallback callback)
        {
            m_PCMSetPositionCallback = (PCMSetPositionCallback)Delegate.Remove(m_PCMSetPositionCallback, callback);
        }

        void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AudioClip Construct_Internal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init_Internal(string name, int lengthSamples, int channels, int frequency, bool _3D, bool stream);
    }
}
