# Three functions for the stack-alignment check to judge: two use SSE on
# a stack slot they have not aligned (an aligned move, an operand), one
# aligns the stack first. The check must list the first two and only them.
	.text
	.globl _spill
_spill:
	subl $44,%esp
	movaps %xmm0,16(%esp)
	addl $44,%esp
	ret
	.globl _aligned
_aligned:
	pushl %ebp
	movl %esp,%ebp
	andl $-16,%esp
	subl $32,%esp
	movaps %xmm0,16(%esp)
	paddd 16(%esp),%xmm0
	leave
	ret
	.globl _operand
_operand:
	paddd 4(%esp),%xmm0
	ret
