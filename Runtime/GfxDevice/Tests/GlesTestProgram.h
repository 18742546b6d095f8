/*
 * Compiles, attaches and links two sources in the current GL context and leaves the program to the
 * caller to delete; a shader that does not compile shows up as the failed link.
 */
#pragma once
// Links a test's vertex and fragment shader with its attributes at fixed
// locations; a failed link fails the test.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

inline GLuint LinkTestProgram(const char* vertexSource, const char* fragmentSource,
                              std::initializer_list<std::pair<GLuint, const char*>> attributes)
{
    GLuint program = glCreateProgram();
    for (GLenum type : {GLenum(GL_VERTEX_SHADER), GLenum(GL_FRAGMENT_SHADER)})
    {
        GLuint shader = glCreateShader(type);
        const char* source = type == GL_VERTEX_SHADER ? vertexSource : fragmentSource;
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Only marks the shader: it lives on while attached to the program.
        glDeleteShader(shader);
    }
    // Bound locations take effect at the next link, so this comes first.
    for (const auto& [location, name] : attributes)
        glBindAttribLocation(program, location, name);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    return program;
}
