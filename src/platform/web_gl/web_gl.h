// The fixed-function GL the score draws with, as the browser build gives it:
// Emscripten's legacy GL emulation with our layer under the calls it lacks or gets
// wrong. The web build includes this header ahead of every source (-include), so
// the sources keep their own GL calls; needs the emulation (-sLEGACY_GL_EMULATION).
//
// What the layer does:
// - glPushAttrib / glPopAttrib, glPushClientAttrib / glPopClientAttrib: a shadow of
//   the state our sources set (enables, blending, colour, matrix mode, fog, material,
//   clear colour, viewport, texture binding and environment, unpack alignment), saved
//   and set back whole, whatever the mask;
// - colour material: with GL_COLOR_MATERIAL on, each colour also becomes the ambient
//   and diffuse material, as the default glColorMaterial mode asks;
// - GL-generated mipmaps (GL_GENERATE_MIPMAP, gluBuild2DMipmaps): the browser's
//   glGenerateMipmap after each change of level 0;
// - an alpha texture is uploaded as luminance-alpha with full luminance, which
//   modulates the same;
// - between glBegin and glEnd every vertex carries every attribute given so far (a
//   normal given once per face, a colour once per strip), and texture coordinates
//   only while GL_TEXTURE_2D is on;
// - gluLookAt and glMaterialf of our own;
// - WebGL has no 1D textures (the show loads none): their uploads do nothing;
// - each glBegin/glEnd is recorded and sent whole at glEnd; a large one sent
//   before with the same vertices is drawn from a buffer kept on the GPU (the
//   credits' model, twenty copies a frame), with no call per vertex into the
//   emulation's JavaScript;
// - the emulation has no display lists: glGenLists gives none (0), which our
//   sources take as "draw call by call", and the other list calls do nothing;
// - the other calls our sources make pass through, counted.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#ifdef __cplusplus
extern "C" {
#endif

void canopyWebGlEnable(GLenum cap);
void canopyWebGlDisable(GLenum cap);
void canopyWebGlPushAttrib(GLbitfield mask);
void canopyWebGlPopAttrib(void);
void canopyWebGlPushClientAttrib(GLbitfield mask);
void canopyWebGlPopClientAttrib(void);
void canopyWebGlBegin(GLenum mode);
void canopyWebGlEnd(void);
void canopyWebGlVertex2f(GLfloat x, GLfloat y);
void canopyWebGlVertex3f(GLfloat x, GLfloat y, GLfloat z);
void canopyWebGlNormal3f(GLfloat x, GLfloat y, GLfloat z);
void canopyWebGlTexCoord2f(GLfloat s, GLfloat t);
void canopyWebGlColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void canopyWebGlColor3f(GLfloat r, GLfloat g, GLfloat b);
void canopyWebGlBlendFunc(GLenum source, GLenum destination);
void canopyWebGlMatrixMode(GLenum mode);
void canopyWebGlFogf(GLenum name, GLfloat value);
void canopyWebGlFogi(GLenum name, GLint value);
void canopyWebGlFogfv(GLenum name, const GLfloat* values);
void canopyWebGlMaterialfv(GLenum face, GLenum name, const GLfloat* values);
void canopyWebGlMaterialf(GLenum face, GLenum name, GLfloat value);
void canopyWebGlClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void canopyWebGlViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void canopyWebGlBindTexture(GLenum target, GLuint texture);
void canopyWebGlDeleteTextures(GLsizei count, const GLuint* textures);
void canopyWebGlTexEnvi(GLenum target, GLenum name, GLint value);
void canopyWebGlPixelStorei(GLenum name, GLint value);
void canopyWebGlTexParameteri(GLenum target, GLenum name, GLint value);
void canopyWebGlTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                           GLsizei height, GLint border, GLenum format, GLenum type,
                           const void* pixels);
void canopyWebGlCopyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x,
                                  GLint y, GLsizei width, GLsizei height);
GLint canopyWebGluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                 GLenum format, GLenum type, const void* pixels);
void canopyWebGluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX,
                        GLdouble centreY, GLdouble centreZ, GLdouble upX, GLdouble upY,
                        GLdouble upZ);
void canopyWebGlPolygonMode(GLenum face, GLenum mode);
GLint canopyWebGluBuild1DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLenum format,
                                 GLenum type, const void* pixels);
void canopyWebGlTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                           GLint border, GLenum format, GLenum type, const void* pixels);

GLuint canopyWebGlGenLists(GLsizei range);
void canopyWebGlNewList(GLuint list, GLenum mode);
void canopyWebGlEndList(void);
void canopyWebGlCallList(GLuint list);
void canopyWebGlDeleteLists(GLuint list, GLsizei range);
void canopyWebGlClear(GLbitfield mask);
void canopyWebGlLoadIdentity(void);
void canopyWebGlLoadMatrixf(const GLfloat* m);
void canopyWebGlMultMatrixf(const GLfloat* m);
void canopyWebGlOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearZ,
                      GLdouble farZ);
void canopyWebGlPushMatrix(void);
void canopyWebGlPopMatrix(void);
void canopyWebGlRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void canopyWebGlScalef(GLfloat x, GLfloat y, GLfloat z);
void canopyWebGlTranslatef(GLfloat x, GLfloat y, GLfloat z);
void canopyWebGluPerspective(GLdouble fovY, GLdouble aspect, GLdouble nearZ, GLdouble farZ);
void canopyWebGlGenTextures(GLsizei count, GLuint* textures);
void canopyWebGlGetFloatv(GLenum name, GLfloat* values);
void canopyWebGlGetIntegerv(GLenum name, GLint* values);
void canopyWebGlReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, void* pixels);

// The counts since the last call, for the page's per-frame figures: the GL calls
// our sources made, and the calls the layer made into the emulation.
struct CanopyWebGlCalls {
    long ours;
    long emulation;
};
struct CanopyWebGlCalls canopyWebGlCallsTaken(void);

#ifdef __cplusplus
}
#endif

#ifndef CANOPY_WEB_GL_LAYER
#define glEnable canopyWebGlEnable
#define glDisable canopyWebGlDisable
#define glPushAttrib canopyWebGlPushAttrib
#define glPopAttrib canopyWebGlPopAttrib
#define glPushClientAttrib canopyWebGlPushClientAttrib
#define glPopClientAttrib canopyWebGlPopClientAttrib
#define glBegin canopyWebGlBegin
#define glEnd canopyWebGlEnd
#define glVertex2f canopyWebGlVertex2f
#define glVertex3f canopyWebGlVertex3f
#define glNormal3f canopyWebGlNormal3f
#define glTexCoord2f canopyWebGlTexCoord2f
#define glColor4f canopyWebGlColor4f
#define glColor3f canopyWebGlColor3f
#define glBlendFunc canopyWebGlBlendFunc
#define glMatrixMode canopyWebGlMatrixMode
#define glFogf canopyWebGlFogf
#define glFogi canopyWebGlFogi
#define glFogfv canopyWebGlFogfv
#define glMaterialfv canopyWebGlMaterialfv
#define glMaterialf canopyWebGlMaterialf
#define glClearColor canopyWebGlClearColor
#define glViewport canopyWebGlViewport
#define glBindTexture canopyWebGlBindTexture
#define glDeleteTextures canopyWebGlDeleteTextures
#define glTexEnvi canopyWebGlTexEnvi
#define glPixelStorei canopyWebGlPixelStorei
#define glTexParameteri canopyWebGlTexParameteri
#define glTexImage2D canopyWebGlTexImage2D
#define glCopyTexSubImage2D canopyWebGlCopyTexSubImage2D
#define gluBuild2DMipmaps canopyWebGluBuild2DMipmaps
#define gluLookAt canopyWebGluLookAt
#define glPolygonMode canopyWebGlPolygonMode
#define gluBuild1DMipmaps canopyWebGluBuild1DMipmaps
#define glTexImage1D canopyWebGlTexImage1D
#define glGenLists canopyWebGlGenLists
#define glNewList canopyWebGlNewList
#define glEndList canopyWebGlEndList
#define glCallList canopyWebGlCallList
#define glDeleteLists canopyWebGlDeleteLists
#define glClear canopyWebGlClear
#define glLoadIdentity canopyWebGlLoadIdentity
#define glLoadMatrixf canopyWebGlLoadMatrixf
#define glMultMatrixf canopyWebGlMultMatrixf
#define glOrtho canopyWebGlOrtho
#define glPushMatrix canopyWebGlPushMatrix
#define glPopMatrix canopyWebGlPopMatrix
#define glRotatef canopyWebGlRotatef
#define glScalef canopyWebGlScalef
#define glTranslatef canopyWebGlTranslatef
#define gluPerspective canopyWebGluPerspective
#define glGenTextures canopyWebGlGenTextures
#define glGetFloatv canopyWebGlGetFloatv
#define glGetIntegerv canopyWebGlGetIntegerv
#define glReadPixels canopyWebGlReadPixels
#endif
